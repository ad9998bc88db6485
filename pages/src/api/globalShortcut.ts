// The global-shortcut service. A binding belongs to the whole process; its
// presses and releases come back to this page as deliveries of an event that
// the registration names.
//
// The requests for one accelerator run one after another in the order they
// were made, whoever waits for them: an unbinding requested just before a
// binding then always lands first, in the host and here, and the last
// registration keeps its handler.
import { callService } from './core'
import { listen, type UnlistenFn } from './events'

export interface ShortcutEvent {
  shortcut: string
  state: 'Pressed' | 'Released'
}

let nextEvent = 1
const receivers = new Map<string, UnlistenFn>()
const queues = new Map<string, Promise<unknown>>()

// Runs `step` once every earlier request for `shortcut` has been answered.
function inTurn<T>(shortcut: string, step: () => Promise<T>): Promise<T> {
  const run = (queues.get(shortcut) ?? Promise.resolve()).then(step)
  const settled = run.catch(() => {})
  queues.set(shortcut, settled)
  void settled.then(() => {
    if (queues.get(shortcut) === settled) queues.delete(shortcut)
  })
  return run
}

export async function isRegistered(shortcut: string): Promise<boolean> {
  return Boolean(await callService('global_shortcut', 'is_registered', { shortcut }))
}

export function register(shortcut: string, handler: (event: ShortcutEvent) => void): Promise<void> {
  return inTurn(shortcut, async () => {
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
  })
}

export function unregister(shortcut: string): Promise<void> {
  return inTurn(shortcut, async () => {
    await callService('global_shortcut', 'unregister', { shortcut })
    receivers.get(shortcut)?.()
    receivers.delete(shortcut)
  })
}
