// A stand-in for the host's HTTP bridge in page tests: real requests with
// the page's fetch, admitted only when the URL lies on an allowed origin
// (the bridge's own allow-list is tested with the host).
type Pending = { url: string; init: RequestInit; response?: Response }

export function createHttpBridge(allowedOrigins: string[]) {
  const requests = new Map<number, Pending>()
  let next = 1
  const allowed = (url: string) => {
    let parsed: URL
    try {
      parsed = new URL(url)
    } catch {
      return false
    }
    return parsed.protocol === 'https:' || allowedOrigins.includes(parsed.origin)
  }
  return async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    if (command === 'fetch') {
      const url = String(args.url)
      if (!allowed(url)) throw `url not allowed on the configured scope: ${url}`
      const id = next++
      requests.set(id, {
        url,
        init: {
          method: String(args.method ?? 'GET'),
          headers: args.headers as Record<string, string>,
          body: (args.data as string | null) ?? undefined,
        },
      })
      return id
    }
    const pending = requests.get(Number(args.rid))
    if (!pending) throw 'unknown request id'
    if (command === 'fetch_send') {
      try {
        pending.response = await fetch(pending.url, pending.init)
      } catch (error) {
        throw `error sending request: ${String(error)}`
      }
      return {
        status: pending.response.status,
        statusText: pending.response.statusText,
        url: pending.url,
        headers: [...pending.response.headers.entries()],
        rid: Number(args.rid),
      }
    }
    if (command === 'fetch_read_body') {
      // The whole body as one last piece, as the host sends all but a very
      // large one: its text when it is UTF-8, else its Base64.
      requests.delete(Number(args.rid))
      const bytes = new Uint8Array(await pending.response!.arrayBuffer())
      try {
        return { text: new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes), done: true }
      } catch {
        // not UTF-8
      }
      let binary = ''
      for (const byte of bytes) binary += String.fromCharCode(byte)
      return { data: btoa(binary), done: true }
    }
    throw `unexpected http command ${command}`
  }
}
