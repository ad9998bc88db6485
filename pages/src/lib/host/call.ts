// The one door from the pages' own modules to the host's services. Every
// adapter in this folder goes through `callService`, so a test can replace
// the host at this single boundary with `setServiceTransport`.
import { callService as bridgeCall } from '@/api/core'

export type ServiceCall = (service: string, command: string, args?: Record<string, unknown>) => Promise<unknown>

const hostTransport: ServiceCall = (service, command, args) => bridgeCall(service, command, args)

let transport: ServiceCall = hostTransport

export function setServiceTransport(call: ServiceCall | null) {
  transport = call ?? hostTransport
}

export function callService(service: string, command: string, args?: Record<string, unknown>): Promise<unknown> {
  return transport(service, command, args)
}
