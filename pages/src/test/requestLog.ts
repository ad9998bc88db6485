// The account-service stand-in's log of the requests it received.
export interface LoggedRequest {
  method: string
  path: string
  query: string
  headers: Record<string, string>
  body: string
}

export async function loggedRequests(origin: string): Promise<LoggedRequest[]> {
  return (await (await fetch(`${origin}/__requests`)).json()) as LoggedRequest[]
}

export async function clearLoggedRequests(origin: string): Promise<void> {
  await fetch(`${origin}/__requests`, { method: 'DELETE' })
}

// A header's value by its name in any letter case.
export const loggedHeader = (r: LoggedRequest, name: string) =>
  Object.entries(r.headers).find(([key]) => key.toLowerCase() === name.toLowerCase())?.[1]
