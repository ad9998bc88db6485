// Parsing a command line: "<directive> <vector> --flag argument ...", cut at
// every single space, resolved against the apps, actions and parameters of
// the local database.
import { Action } from '@/models/Action'
import { App } from '@/models/App'
import { Parameter } from '@/models/Parameter'

export interface ParseResult {
  app: App | Record<string, never>
  action: Action | Record<string, never>
  parameters: Parameter[]
}

interface HasInput {
  input?: string
}

const tokensOf = (input: unknown) => String(input ?? '').split(' ')
const opensParameter = (token: string) => token.startsWith('--')

// The name and argument pairs of the line, in order.
export function extractArguments(command: HasInput): { name: string; argument: string }[] {
  const tokens = tokensOf(command.input)
  const positions = tokens.flatMap((token, i) => (opensParameter(token) ? [i] : []))
  return positions.map((position, n) => {
    const end = n + 1 < positions.length ? positions[n + 1] : tokens.length
    return {
      name: tokens[position].replace(/^-+/, ''),
      argument: tokens.slice(position + 1, end).join(' '),
    }
  })
}

export async function parseApp(command: HasInput): Promise<App | Record<string, never>> {
  const directive = tokensOf(command.input)[0]
  const apps = await App.all()
  return apps.find((app) => app.directive === directive) ?? {}
}

export async function parseAction(command: HasInput, app: App): Promise<Action | Record<string, never>> {
  const vector = tokensOf(command.input)[1]
  if (vector === undefined) return {}
  const actions = await Action.all()
  return actions.find((action) => action.app_id === app.id && action.vector === vector) ?? {}
}

export async function parseParameters(command: HasInput, action: Action): Promise<Parameter[]> {
  const all = await Parameter.all()
  const parameters = all.filter((parameter) => parameter.action_id === action.id)
  for (const { name, argument } of extractArguments(command)) {
    const parameter = parameters.find((p) => p.flag === name)
    if (parameter) parameter.argument = argument
  }
  return parameters
}

export async function parse(command: HasInput): Promise<ParseResult> {
  const result: ParseResult = { app: {}, action: {}, parameters: [] }
  if (!command.input) return result
  result.app = await parseApp(command)
  if (!(result.app instanceof App)) return result
  result.action = await parseAction(command, result.app as App)
  if (!(result.action instanceof Action)) return result
  result.parameters = await parseParameters(command, result.action as Action)
  return result
}
