// The HTTP bridge: requests made by the host, which admits only the URLs of
// its allow-list. A request that cannot be made at all (refused URL, no
// connection) rejects; any answer, whatever its status, resolves.
import { callService } from './core'

export interface BridgeRequest {
  method: string
  headers?: Record<string, string>
  body?: string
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

function bodyText(bytes: unknown): string {
  if (typeof bytes === 'string') return bytes
  if (!Array.isArray(bytes)) return ''
  return new TextDecoder().decode(Uint8Array.from(bytes as number[]))
}

export async function bridgeFetch(url: string, request: BridgeRequest): Promise<BridgeResponse> {
  const rid = await callService('http', 'fetch', {
    method: request.method,
    url,
    headers: request.headers ?? {},
    data: request.body ?? null,
  })
  const answer = (await callService('http', 'fetch_send', { rid })) as { status?: unknown; headers?: unknown }
  const body = bodyText(await callService('http', 'fetch_read_body', { rid }))
  const status = Number(answer?.status ?? 0)
  return { status, ok: status >= 200 && status < 300, headers: headerRecord(answer?.headers), body }
}
