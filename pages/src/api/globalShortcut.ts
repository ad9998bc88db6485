// The global-shortcut service. A binding belongs to the whole process; its
// presses and releases come back to this page as deliveries of an event that
// the registration names.
import { callService } from './core'
import { listen, type UnlistenFn } from './events'

export interface ShortcutEvent {
  shortcut: string
  state: 'Pressed' | 'Released'
}

let nextEvent = 1
const receivers = new Map<string, UnlistenFn>()

export async function isRegistered(shortcut: string): Promise<boolean> {
  return Boolean(await callService('global_shortcut', 'is_registered', { shortcut }))
}

export async function register(shortcut: string, handler: (event: ShortcutEvent) => void): Promise<void> {
  const event = `global-shortcut://${Date.now().toString(36)}-${nextEvent++}`
  const unlisten = await listen<ShortcutEvent>(event, (delivery) => handler(delivery.payload))
  try {
    await callService('global_shortcut', 'register', { shortcut, event })
  } catch (error) {
    unlisten()
    throw error
  }
  receivers.get(shortcut)?.()
  receivers.set(shortcut, unlisten)
}

export async function unregister(shortcut: string): Promise<void> {
  await callService('global_shortcut', 'unregister', { shortcut })
  receivers.get(shortcut)?.()
  receivers.delete(shortcut)
}
