// The page's way to the host. Calls travel as DOM events to the bridge's
// relay, which the host injects into the top frame of the app's own pages;
// the relay hands them to the host and brings the answer back. Nothing is
// added to the page's global object.
//
// A call resolves with the host's JSON result or rejects with a HostError
// that carries the host's JSON rejection value (a text, or for the
// process-id commands the number -1).

const REQUEST = 'ipc:request'
const REPLY = 'ipc:reply'
const LABEL_REQUEST = 'ipc:label-request'
const LABEL = 'ipc:label'

/** Arguments of a call: named values, or raw bytes. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer

/**
 * A call the host refused, or that never reached it. Its message is the
 * host's text (other values as JSON); it also reads as that text alone, as
 * the refusal always did, wherever it is turned into a string (the console
 * among them).
 */
export class HostError extends Error {
  /** The host's rejection value as it came. */
  readonly value: unknown

  constructor(value: unknown) {
    super(typeof value === 'string' ? value : JSON.stringify(value) ?? String(value))
    this.name = 'HostError'
    this.value = value
  }

  override toString(): string {
    return this.message
  }
}

const refusal = (value: unknown) => (value instanceof Error ? value : new HostError(value))

type Pending = { resolve: (value: unknown) => void; reject: (reason: unknown) => void }

const pending = new Map<number, Pending>()
let nextId = 1
let listening = false

function onReply(event: Event): void {
  const detail = (event as CustomEvent<unknown>).detail
  if (typeof detail !== 'string') return
  const cut = detail.indexOf('\n')
  const id = Number(detail.slice(0, cut))
  const call = pending.get(id)
  if (cut <= 0 || !call) return
  pending.delete(id)
  // The JSON part holds no line feed; one after it starts a text that the
  // host sent beside the value, as it is (see withText).
  const end = detail.indexOf('\n', cut + 1)
  let answer: { ok?: unknown; value?: unknown; text?: unknown }
  try {
    answer = JSON.parse(end < 0 ? detail.slice(cut + 1) : detail.slice(cut + 1, end))
  } catch {
    call.reject(new HostError('The host sent an answer that is not JSON'))
    return
  }
  const text = answer?.text === true && end >= 0 ? detail.slice(end + 1) : null
  if (answer && answer.ok === true) call.resolve(withText(answer.value ?? null, text))
  else call.reject(new HostError(answer ? answer.value : null))
}

// A large text (an HTTP body) comes after the JSON rather than inside it, so
// that neither side escapes nor parses it; the caller finds it as the
// value's member "text", as if it had been in the JSON.
function withText(value: unknown, text: string | null): unknown {
  if (text === null) return value
  return Object.assign(typeof value === 'object' && value !== null ? value : {}, { text })
}

function ensureListening(): void {
  if (listening) return
  window.addEventListener(REPLY, onReply)
  listening = true
}

function send<T>(message: Record<string, unknown>): Promise<T> {
  ensureListening()
  const id = nextId++
  return new Promise<T>((resolve, reject) => {
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject })
    let text: string
    try {
      text = JSON.stringify(message)
    } catch (error) {
      pending.delete(id)
      reject(new HostError(String(error)))
      return
    }
    window.dispatchEvent(new CustomEvent(REQUEST, { detail: `${id}\n${text}` }))
  })
}

function withArgs(message: Record<string, unknown>, args?: InvokeArgs): Record<string, unknown> {
  if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
    return { ...message, bytes: Array.from(args instanceof Uint8Array ? args : new Uint8Array(args)) }
  }
  return args === undefined ? message : { ...message, args }
}

/** One call of a platform service, as `callService` makes it; '' for the host's own commands. */
export type ServiceCall = (service: string, cmd: string, args?: Record<string, unknown>) => Promise<unknown>

// Page tests put a stand-in host here; every binding in this folder goes
// through `callService`, `invokeHost` or `currentWindowLabel`, so this is the
// one place to swap the host.
let transport: ServiceCall | null = null
let standInLabel: (() => string) | null = null

/**
 * Routes every call to `call` instead of the host, the host's own commands
 * as service '' (null: the host again); `label`, when given, names the window.
 */
export function setServiceTransport(call: ServiceCall | null, label?: () => string): void {
  transport = call
  standInLabel = call && label ? label : null
}

// A stand-in's refusals reach the callers as the host's do.
function standIn<T>(answer: Promise<unknown>): Promise<T> {
  return answer.catch((value: unknown) => Promise.reject(refusal(value))) as Promise<T>
}

/** Calls one of the host's own commands, e.g. `invokeHost('log_frontend', { content })`. */
export function invokeHost<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  if (transport) return standIn<T>(transport('', cmd, args as Record<string, unknown> | undefined))
  return send<T>(withArgs({ cmd }, args))
}

/** Calls a command of a platform service, under the page permissions. */
export function callService<T = unknown>(service: string, cmd: string, args?: Record<string, unknown>): Promise<T> {
  if (transport) return standIn<T>(transport(service, cmd, args))
  return send<T>(withArgs({ service, cmd }, args))
}

/** The label of the window showing this page; empty outside the app. */
export function currentWindowLabel(): string {
  if (standInLabel) return standInLabel()
  let label = ''
  const take = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail
    if (typeof detail === 'string') label = detail
  }
  window.addEventListener(LABEL, take)
  window.dispatchEvent(new CustomEvent(LABEL_REQUEST))
  window.removeEventListener(LABEL, take)
  return label
}
