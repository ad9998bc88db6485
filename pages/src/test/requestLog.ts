// The account-service stand-in's log of the requests it received.
export interface LoggedRequest {
  method: string
  path: string
  query: string
  headers: Record<string, string>
  body: string
}

// The stand-in closes a connection after a few idle seconds; a request that
// meets such a closing connection is made once more on a new one.
async function fetchOnce(url: string, init?: RequestInit): Promise<Response> {
  try {
    return await fetch(url, init)
  } catch {
    return fetch(url, init)
  }
}

export async function loggedRequests(origin: string): Promise<LoggedRequest[]> {
  return (await (await fetchOnce(`${origin}/__requests`)).json()) as LoggedRequest[]
}

export async function clearLoggedRequests(origin: string): Promise<void> {
  await fetchOnce(`${origin}/__requests`, { method: 'DELETE' })
}

// A header's value by its name in any letter case.
export const loggedHeader = (r: LoggedRequest, name: string) =>
  Object.entries(r.headers).find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1]
