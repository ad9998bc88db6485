// The one door from the pages' own modules to the host's services. Every
// adapter in this folder goes through `callService`, so a test replaces the
// host at this single boundary.
export type ServiceCall = (service: string, command: string, args?: unknown) => Promise<unknown>

let transport: ServiceCall | null = null

export function setServiceTransport(call: ServiceCall | null) {
  transport = call
}

export function callService(service: string, command: string, args?: unknown): Promise<unknown> {
  if (!transport) return Promise.reject(new Error(`No host bridge for ${service}.${command}`))
  return transport(service, command, args)
}
