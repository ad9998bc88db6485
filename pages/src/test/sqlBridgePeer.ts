// The host's SQL bridge for page tests: one sql-bridge-peer process per test
// file runs the program's own bridge code (defensive mode, the authorizer,
// only the allowed files, its messages) behind a pipe, so a statement costs
// a round trip through the pipe, never a process start.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process'
import { createInterface } from 'node:readline'
// Not the global one, which a test's fake timers may hold back.
import { setImmediate as nextTurn } from 'node:timers/promises'
import { afterAll, inject } from 'vitest'

interface Waiting {
  resolve: (value: unknown) => void
  reject: (reason: unknown) => void
  answered: Promise<unknown>
}

interface Reply {
  id: number
  ok: boolean
  value: unknown
}

let child: ChildProcessWithoutNullStreams | null = null
const waiting = new Map<number, Waiting>()
let nextRequest = 1
let nextBridge = 1

// Rejects every open request once the peer is gone, naming why.
function failAll(reason: string) {
  for (const entry of waiting.values()) entry.reject(reason)
  waiting.clear()
}

function started(): ChildProcessWithoutNullStreams {
  if (child) return child
  const peer = spawn(inject('sqlBridgePeer'), [], { stdio: ['pipe', 'pipe', 'pipe'] })
  let stderr = ''
  peer.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()))
  createInterface({ input: peer.stdout }).on('line', (line) => {
    const reply = JSON.parse(line) as Reply
    const entry = waiting.get(reply.id)
    waiting.delete(reply.id)
    if (reply.ok) entry?.resolve(reply.value)
    else entry?.reject(reply.value)
  })
  peer.on('error', (error) => failAll(`sql-bridge-peer could not run: ${error.message}`))
  // A peer that could not start or has ended closes the pipe; 'exit' says why.
  peer.stdin.on('error', () => undefined)
  peer.on('exit', (code, signal) => {
    if (child === peer) child = null
    failAll(`sql-bridge-peer ended (${signal ?? code}) ${stderr}`.trim())
  })
  child = peer
  return peer
}

// Sends one request; answers come back in the order they were sent.
export function request(bridge: number, command: string, args: unknown): Promise<unknown> {
  const id = nextRequest++
  const entry = {} as Waiting
  const answer = new Promise((resolve, reject) => Object.assign(entry, { resolve, reject }))
  entry.answered = answer.catch(() => undefined)
  waiting.set(id, entry)
  started().stdin.write(`${JSON.stringify({ id, bridge, command, args: args ?? null })}\n`)
  return answer
}

// How long a statement waits for another program's lock on its file. The
// program waits seconds; here the only other program is a test's lock holder,
// which keeps its lock until the test lets go, so every wait ends in
// "database is locked" and a longer one only costs time. The peer's own
// statements run one at a time, so they never wait for each other.
const BUSY_TIMEOUT_MS = 20

// A new bridge, as one program start makes, allowed to open only `files`.
export function openBridge(files: string[]): { id: number; opened: Promise<unknown> } {
  const id = nextBridge++
  return { id, opened: request(id, 'open', { files, busyTimeoutMs: BUSY_TIMEOUT_MS }) }
}

export function closeBridge(id: number): Promise<unknown> {
  return request(id, 'close', null)
}

// Resolves once every request made so far is answered and what the answers
// set off has asked nothing more: the pages' reads and writes are done.
export async function settled(): Promise<void> {
  for (;;) {
    await Promise.all([...waiting.values()].map((entry) => entry.answered))
    await nextTurn()
    if (waiting.size === 0) return
  }
}

afterAll(() => {
  child?.stdin.end()
  child = null
})
