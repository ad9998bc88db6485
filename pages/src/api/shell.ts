// The shell bridge: open a path or URL with the system, and run a program of
// the page permissions' scope with its output streamed line by line.
import { callService } from './core'
import { listen, type UnlistenFn } from './events'

/**
 * Who a target to open comes from. The host opens only web and mail links
 * from data that came from elsewhere (the default); the user's own targets
 * may be any URL, and a local file only as an application (a desktop entry
 * in an applications folder).
 */
export type OpenSource = 'elsewhere' | 'user'

/** Opens a path or URL the way the desktop does (a desktop entry is launched). */
export async function open(target: string, source: OpenSource = 'elsewhere'): Promise<void> {
  await callService('shell', 'open', source === 'user' ? { path: target, source } : { path: target })
}

export interface ChildTermination {
  code: number | null
  signal: number | null
}

export interface ChildHandlers {
  stdout?: (line: string) => void
  stderr?: (line: string) => void
  close?: (termination: ChildTermination) => void
  error?: (message: string) => void
}

type ChildEvent = { event?: unknown; payload?: unknown }

// The lines of one read of the child's output, handed on one by one in order.
function eachLine(lines: unknown, handler?: (line: string) => void): void {
  if (!handler || !Array.isArray(lines)) return
  for (const line of lines) handler(String(line))
}

let nextChild = 1
const childEventName = () => `shell-child://${Date.now().toString(36)}-${nextChild++}`

function termination(payload: unknown): ChildTermination {
  const p = (payload ?? {}) as Record<string, unknown>
  return {
    code: typeof p.code === 'number' ? p.code : null,
    signal: typeof p.signal === 'number' ? p.signal : null,
  }
}

export interface SpawnOptions {
  // Only this many lines of standard output reach `stdout`; the host reads
  // and drops the rest, and the child still runs to its own end.
  stdoutLines?: number
}

/**
 * Starts the program of the scope entry `program` with `args`; resolves with
 * the child's process id once it runs. Its lines and its end reach `handlers`;
 * the receiver goes away when the child has ended. Rejects when the child
 * cannot be started (refused by the scope, program missing).
 */
export async function spawn(
  program: string,
  args: string[],
  handlers: ChildHandlers,
  options: SpawnOptions = {},
): Promise<number> {
  const event = childEventName()
  // The receiver is in place before the child can write its first line.
  let unlisten: UnlistenFn = () => {}
  let ended = false
  unlisten = await listen<ChildEvent>(event, ({ payload }) => {
    const kind = payload?.event
    if (kind === 'Stdout') eachLine(payload?.payload, handlers.stdout)
    else if (kind === 'Stderr') eachLine(payload?.payload, handlers.stderr)
    else if (kind === 'Error') handlers.error?.(String(payload?.payload ?? ''))
    else if (kind === 'Terminated') {
      ended = true
      unlisten()
      handlers.close?.(termination(payload?.payload))
    }
  })
  try {
    const limit = options.stdoutLines === undefined ? {} : { stdoutLines: options.stdoutLines }
    return Number(await callService('shell', 'spawn', { program, args, event, ...limit }))
  } catch (error) {
    if (!ended) unlisten()
    throw error
  }
}
