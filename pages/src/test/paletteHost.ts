// A host for palette tests: the fake host's windows and events, real SQLite
// files for the SQL bridge, and scripted children for the shell bridge's
// spawn (each answers its lines, then ends). Everything it was asked is in
// `calls`.
import { createFakeHost } from './fakeHost'
import { runSqlite, type TestDatabases } from './sqliteBridge'

export interface ScriptedChild {
  stdout?: string[]
  stderr?: string[]
  // The child cannot be started: spawn rejects with this text.
  refuse?: string
  // Held until the test lets it end.
  gate?: Promise<void>
}

// The database files may be shared by the tests of a file; each test empties
// the tables it fills.
export function createPaletteHost(databases: TestDatabases) {
  const fake = createFakeHost()
  const fakeCall = fake.call
  fake.label = 'palette'
  const host = Object.assign(fake, {
    databases,
    // The child for a spawn, chosen by its arguments.
    child: (_program: string, _args: string[]): ScriptedChild => ({}),
    // The icon command's answer for an application path.
    iconFor: (path: string): string => `/cache/Vormix/local-app-icons/${path.split('/').pop()}.png`,
    createRefused: false,
    sql(database: 'primary' | 'cache', query: string, values: unknown[] = []) {
      return runSqlite(database === 'cache' ? databases.cache : databases.primary, query, values)
    },
    async run(event: string, child: ScriptedChild) {
      if (child.gate) await child.gate
      if (child.stdout?.length) fake.deliver(event, { event: 'Stdout', payload: child.stdout })
      if (child.stderr?.length) fake.deliver(event, { event: 'Stderr', payload: child.stderr })
      fake.deliver(event, { event: 'Terminated', payload: { code: 0, signal: null } })
    },
    async call(service: string, command: string, rawArgs?: unknown): Promise<unknown> {
      const args = (rawArgs ?? {}) as Record<string, unknown>
      switch (`${service}.${command}`) {
        case 'path.resolve_directory':
        case 'sql.load':
        case 'sql.select':
        case 'sql.execute':
          return databases.call(service, command, args)
        case 'shell.spawn': {
          fake.calls.push({ service, command, args })
          const child = host.child(String(args.program), (args.args as string[]) ?? [])
          if (child.refuse) throw child.refuse
          setTimeout(() => void host.run(String(args.event), child), 0)
          return 4242
        }
        case 'shell.open':
        case 'clipboard.write_text':
        case 'window.set_size':
        case '.toggle_window_tile':
          fake.calls.push({ service, command, args })
          return null
        case '.macos_app_icon':
          fake.calls.push({ service, command, args })
          return host.iconFor(String(args.appPath))
        case 'webview.create_window':
          fake.calls.push({ service, command, args })
          if (host.createRefused) throw 'a window with the label "main" exists'
          return null
      }
      return fakeCall(service, command, args)
    },
  })
  return host
}

export type PaletteHost = ReturnType<typeof createPaletteHost>
