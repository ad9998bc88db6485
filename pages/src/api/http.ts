// The HTTP bridge: requests made by the host, which admits only the URLs of
// its allow-list. A request that cannot be made at all (refused URL, no
// connection, no answer within the time limits) rejects; any answer,
// whatever its status, resolves.
import { callService } from './core'

export interface BridgeRequest {
  method: string
  headers?: Record<string, string>
  body?: string
  // Time limits in ms; the host's own (10 s to connect, 60 s in all) when not given.
  connectTimeout?: number
  timeout?: number
}

export interface BridgeResponse {
  status: number
  ok: boolean
  headers: Record<string, string>
  body: string
}

function headerRecord(headers: unknown): Record<string, string> {
  const out: Record<string, string> = {}
  const pairs = Array.isArray(headers) ? headers : Object.entries((headers ?? {}) as object)
  for (const pair of pairs) {
    if (Array.isArray(pair) && pair.length >= 2) out[String(pair[0]).toLowerCase()] = String(pair[1])
  }
  return out
}

// The engine's own decoder where it has one: a megabyte in one native pass
// instead of a binary string and a loop over its characters.
const withBase64 = Uint8Array as unknown as { fromBase64?: (text: string) => Uint8Array }
const nativeFromBase64 = typeof withBase64.fromBase64 === 'function' ? withBase64.fromBase64.bind(Uint8Array) : null

function fromBase64(text: string): Uint8Array {
  if (nativeFromBase64) return nativeFromBase64(text)
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

// Bytes that are not UTF-8 decode as the web's fetch decodes them: each
// faulty sequence becomes U+FFFD. The mark at the start of a body is dropped
// once, for the whole body (readBody), not at the start of every piece.
const decoder = new TextDecoder('utf-8', { ignoreBOM: true })
const BYTE_ORDER_MARK = '\uFEFF'

// The host hands a body over in pieces, one call each, until the last: a
// piece that is UTF-8 as plain text ("text"), any other in Base64 ("data").
// The host cuts between characters, so each piece decodes on its own to
// what its part of the whole body would decode to.
async function readBody(rid: unknown): Promise<string> {
  const pieces: string[] = []
  for (;;) {
    const piece = (await callService('http', 'fetch_read_body', { rid })) as { text?: unknown; data?: unknown; done?: unknown }
    if (typeof piece?.text === 'string') pieces.push(piece.text)
    else pieces.push(decoder.decode(fromBase64(typeof piece?.data === 'string' ? piece.data : '')))
    if (piece?.done !== false) break
  }
  // One piece (a body of up to 8 MiB) is answered as it came.
  const body = pieces.length === 1 ? pieces[0] : pieces.join('')
  return body.startsWith(BYTE_ORDER_MARK) ? body.slice(1) : body
}

export async function bridgeFetch(url: string, request: BridgeRequest): Promise<BridgeResponse> {
  const rid = await callService('http', 'fetch', {
    method: request.method,
    url,
    headers: request.headers ?? {},
    data: request.body ?? null,
    ...(request.connectTimeout === undefined ? {} : { connectTimeout: request.connectTimeout }),
    ...(request.timeout === undefined ? {} : { timeout: request.timeout }),
  })
  const answer = (await callService('http', 'fetch_send', { rid })) as { status?: unknown; headers?: unknown }
  const body = await readBody(rid)
  const status = Number(answer?.status ?? 0)
  return { status, ok: status >= 200 && status < 300, headers: headerRecord(answer?.headers), body }
}
