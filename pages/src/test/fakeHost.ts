// A host for page tests: it answers the bindings' service calls
// the way the host's services do (event bus, windows, global shortcuts,
// start at login, updater, process) and records every call. Deliveries reach
// the page through the same DOM event the host's relay uses.
import { setServiceTransport } from '@/api/core'

export interface HostCall {
  service: string
  command: string
  args: Record<string, unknown>
}

// Receiver ids stay unique across hosts, as they do for one page's lifetime,
// so a late delivery meant for an earlier test never reaches a later one.
let nextReceiver = 1

export function createFakeHost() {
  const calls: HostCall[] = []
  const receivers = new Map<number, { event: string; target: string | null }>()
  const host = {
    label: 'main',
    windows: ['palette', 'main'],
    shortcuts: new Map<string, string>(),
    autostartFails: false,
    autostartOn: false,
    update: { available: false } as Record<string, unknown>,
    updateGate: null as Promise<void> | null,
    unregisterGate: null as Promise<void> | null,
    calls,
    receivers,
    of: (service: string, command?: string) =>
      calls.filter((c) => c.service === service && (command === undefined || c.command === command)),
    deliver(event: string, payload: unknown, ids?: number[]) {
      const targets = ids ?? [...receivers].filter(([, r]) => r.event === event).map(([id]) => id)
      if (targets.length === 0) return
      window.dispatchEvent(new CustomEvent('ipc:event', { detail: JSON.stringify({ event, ids: targets, payload }) }))
    },
    async call(service: string, command: string, rawArgs?: unknown): Promise<unknown> {
      const args = (rawArgs ?? {}) as Record<string, unknown>
      calls.push({ service, command, args })
      switch (`${service}.${command}`) {
        case 'event.listen':
          receivers.set(nextReceiver, { event: String(args.event), target: (args.target as string) ?? null })
          return nextReceiver++
        case 'event.unlisten':
          receivers.delete(Number(args.id))
          return null
        case 'event.emit': {
          // Receivers are the ones registered when the event is sent.
          const ids = [...receivers].filter(([, r]) => r.event === args.event).map(([id]) => id)
          setTimeout(() => host.deliver(String(args.event), args.payload, ids), 0)
          return null
        }
        case 'window.list':
          return [...host.windows]
        case 'window.show':
        case 'window.hide':
        case 'window.set_focus':
          return null
        case 'window.is_visible':
        case 'window.is_focused':
          return true
        case 'global_shortcut.is_registered':
          return host.shortcuts.has(String(args.shortcut))
        case 'global_shortcut.register':
          host.shortcuts.set(String(args.shortcut), String(args.event))
          return null
        case 'global_shortcut.unregister':
          host.shortcuts.delete(String(args.shortcut))
          // Done at once; only the answer may be held back.
          if (host.unregisterGate) await host.unregisterGate
          return null
        case 'autostart.enable':
          if (host.autostartFails) throw 'cannot write the autostart entry'
          host.autostartOn = true
          return null
        case 'autostart.disable':
          if (host.autostartFails) throw 'cannot remove the autostart entry'
          host.autostartOn = false
          return null
        case 'autostart.is_enabled':
          return host.autostartOn
        case 'shell.open':
          return null
        case 'updater.check':
          if (host.updateGate) await host.updateGate
          return host.update
        case 'updater.download_and_install':
        case 'process.restart':
          return null
        case 'path.resolve_directory':
          return '/nonexistent'
        case 'sql.load':
          return args.db
        case 'sql.select':
          return []
        case 'sql.execute':
          return { rowsAffected: 0, lastInsertId: 0 }
        case 'sql.batch':
          return ((args.statements as unknown[] | undefined) ?? []).map(() => ({ rowsAffected: 0, lastInsertId: 0 }))
      }
      throw `unexpected call ${service}.${command}`
    },
    // A press or release of a bound accelerator, as the service reports it.
    press(shortcut: string, state: 'Pressed' | 'Released' = 'Pressed') {
      const event = host.shortcuts.get(shortcut)
      if (event) host.deliver(event, { shortcut, state })
    },
  }
  return host
}

export type FakeHost = ReturnType<typeof createFakeHost>

/** What a test answers itself; `undefined` leaves the call to the fake host. */
export type HostRoute = (service: string, command: string, args?: Record<string, unknown>) => Promise<unknown> | undefined

// Every call of the pages' api/ goes to the test's current fake host (read
// at each call, so a test may give each case a new one), and to `route`
// first where the test answers some calls itself, such as SQL through the
// bridge peer. The host's own commands arrive as service ''.
export function useFakeHost(current: () => Pick<FakeHost, 'call' | 'label'>, route?: HostRoute): void {
  setServiceTransport(
    (service, command, args) => route?.(service, command, args) ?? current().call(service, command, args),
    () => current().label,
  )
}
