// Window events between pages, through the host's event bus. An event
// emitted by any page reaches every page that registered a receiver for it,
// whatever window handle either side used; `emitTo` reaches only the
// receivers of one window.

import { callService } from './core'

const DELIVERY = 'ipc:event'

export interface Event<T> {
  event: string
  id: number
  payload: T
}
export type EventCallback<T> = (event: Event<T>) => void
export type UnlistenFn = () => void

export interface ListenOptions {
  /** The window handle the receiver is registered through (none: this page's own). */
  target?: string
}

/** Reported by the window service to the handle whose window it refused to create. */
export const WINDOW_CREATED_ERROR = 'window:created-error'
/** Reported by the window service when the window loses the focus. */
export const WINDOW_BLUR = 'window:blur'

type Delivery = { event: string; ids: number[]; payload: unknown }

const receivers = new Map<number, EventCallback<unknown>>()
// Deliveries that arrived before the host's answer to `listen` gave their
// receiver's id; handed over when it does.
const early = new Map<number, Delivery[]>()
const EARLY_LIMIT = 64
let listening = false

function onDelivery(dom: globalThis.Event): void {
  const detail = (dom as CustomEvent<unknown>).detail
  if (typeof detail !== 'string') return
  let delivery: Delivery
  try {
    delivery = JSON.parse(detail)
  } catch {
    return
  }
  if (!delivery || !Array.isArray(delivery.ids)) return
  for (const id of delivery.ids) {
    const receiver = receivers.get(id)
    if (receiver) {
      receiver({ event: delivery.event, id, payload: delivery.payload })
    } else if (early.size < EARLY_LIMIT) {
      early.set(id, [...(early.get(id) ?? []), delivery])
    }
  }
}

function ensureListening(): void {
  if (listening) return
  window.addEventListener(DELIVERY, onDelivery)
  listening = true
}

/** Registers `handler` for `event`; resolves once the host has the receiver. */
export async function listen<T>(event: string, handler: EventCallback<T>, options: ListenOptions = {}): Promise<UnlistenFn> {
  ensureListening()
  const id = await callService<number>('event', 'listen', { event, target: options.target ?? null })
  receivers.set(id, handler as EventCallback<unknown>)
  const waiting = early.get(id)
  early.delete(id)
  for (const delivery of waiting ?? []) {
    if (receivers.has(id)) handler({ event: delivery.event, id, payload: delivery.payload as T })
  }
  return () => {
    if (!receivers.delete(id)) return
    callService('event', 'unlisten', { event, id }).catch(() => {})
  }
}

/** Like `listen`, for the first delivery only. */
export async function once<T>(event: string, handler: EventCallback<T>, options: ListenOptions = {}): Promise<UnlistenFn> {
  let unlisten: UnlistenFn = () => {}
  let done = false
  unlisten = await listen<T>(
    event,
    (e) => {
      if (done) return
      done = true
      unlisten()
      handler(e)
    },
    options,
  )
  if (done) unlisten()
  return unlisten
}

/** To every page that registered a receiver for `event`. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await callService('event', 'emit', { event, payload: payload ?? null })
}

/** To the receivers of the window labelled `target`. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await callService('event', 'emit_to', { target, event, payload: payload ?? null })
}
