// Turning a command into the HTTP request of its action, and reading the reply.
import type { Command } from '@/commands/Command'
import { bridgeFetch, type BridgeResponse } from '@/api/http'
import { AuthenticationMethod } from '@/models/AuthenticationMethod'
import type { Parameter } from '@/models/Parameter'
import { showNoAnswer, toggleWaitingForResponse } from '@/stores/response'
import { ACCEPTED_FORMATS, Response } from './Response'

export const FORMAT_HEADER = 'vormix-format'

const parametersOf = (command: Command): Parameter[] =>
  Array.isArray(command.parameters) ? command.parameters : []

const actionOf = (command: Command) => (command.action ?? {}) as { id?: unknown; kind?: unknown; base_url?: unknown; format?: unknown }

// A parameter may lack an argument only when it is not required. Such a
// parameter fills its placeholder with the empty text (an optional part of
// the address) and stays out of the query and the body.
const hasArgument = (parameter: Parameter) => parameter.argument !== undefined && parameter.argument !== null

// Every "{{key}}" of the text becomes that parameter's argument, literally,
// parameter by parameter in order.
export function replacePathParameters(text: string, parameters: Parameter[]): string {
  let out = text
  for (const parameter of parameters) {
    const argument = hasArgument(parameter) ? String(parameter.argument) : ''
    out = out.split(`{{${parameter.key}}}`).join(argument)
  }
  return out
}

// The action's address: placeholders filled, and the query string made of the
// "query" parameters alone (a query written into the base URL is dropped, a
// fragment stays). Raises when the base URL is not an absolute URL.
export function constructURL(command: Command): string {
  const parameters = parametersOf(command)
  const url = new URL(replacePathParameters(String(actionOf(command).base_url ?? ''), parameters))
  const query: Record<string, string> = {}
  for (const parameter of parameters) {
    if (parameter.kind === 'query' && hasArgument(parameter)) query[String(parameter.key)] = String(parameter.argument)
  }
  url.search = new URLSearchParams(query).toString()
  return url.href
}

// The JSON body: the "payload" parameters that have an argument.
export function constructPayload(command: Command): Record<string, unknown> {
  const payload: Record<string, unknown> = {}
  for (const parameter of parametersOf(command)) {
    if (parameter.kind === 'payload' && hasArgument(parameter)) payload[String(parameter.key)] = parameter.argument
  }
  return payload
}

// The format the reply names in its "vormix-format" header, "json" when it
// names none of the accepted ones. Header names are case-insensitive; the
// value, without the blanks around it that HTTP never counts, must match
// exactly ("Statistics" is not a format).
export function getResponseFormat(reply: Pick<BridgeResponse, 'headers'>): string {
  const entry = Object.entries(reply.headers ?? {}).find(([name]) => name.toLowerCase() === FORMAT_HEADER)
  const value = entry ? String(entry[1]).trim() : ''
  return (ACCEPTED_FORMATS as readonly string[]).includes(value) ? value : 'json'
}

async function authenticationMethodOf(command: Command): Promise<AuthenticationMethod | undefined> {
  const appId = (command.app as { id?: unknown } | undefined)?.id
  const methods = await AuthenticationMethod.all()
  return methods.find((method) => method.app_id === appId)
}

// Sends the command's request through the HTTP bridge and answers its reply,
// or nothing when the app has no authentication method. A base URL that is
// not absolute, a refused URL, a failed connection or no answer in time
// reject; the last three stop the palette's waiting and show that no answer came.
export async function performRequest(command: Command): Promise<Response | undefined> {
  const method = await authenticationMethodOf(command)
  if (!method) {
    console.error('No authentication method found for the app.')
    return undefined
  }
  const action = actionOf(command)
  const httpMethod = String(action.kind).toUpperCase()
  const url = constructURL(command)
  const headers = await method.httpHeaders()
  let format = String(action.format ?? '')
  const body = httpMethod === 'GET' ? undefined : JSON.stringify(constructPayload(command))

  toggleWaitingForResponse(true)
  let reply: BridgeResponse
  try {
    reply = await bridgeFetch(url, { method: httpMethod, headers, body })
  } catch (error) {
    showNoAnswer()
    throw error
  }
  let data: unknown = {}
  if (reply.status !== 204 && reply.body !== '') {
    try {
      data = JSON.parse(reply.body)
    } catch {
      data = reply.body
      format = 'raw'
    }
  }
  if (format === 'auto') format = getResponseFormat(reply)
  toggleWaitingForResponse(false)
  return new Response({ status_code: reply.status, format, data })
}
