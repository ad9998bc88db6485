// A command line resolved to an app, one of its actions and the action's
// parameters with their arguments.
import type { Action } from '@/models/Action'
import type { App } from '@/models/App'
import type { Parameter } from '@/models/Parameter'
import { parse } from './parse'

export interface CommandSource {
  input?: string
  app?: App | Record<string, never>
  action?: Action | Record<string, never>
  parameters?: Parameter[]
  alias?: unknown
}

const FIELDS = ['input', 'app', 'action', 'parameters', 'alias'] as const

export class Command {
  declare input?: string
  declare app?: App | Record<string, never>
  declare action?: Action | Record<string, never>
  declare parameters?: Parameter[]
  declare alias?: unknown

  constructor(source: CommandSource = {}) {
    const from = source as Record<string, unknown>
    const to = this as unknown as Record<string, unknown>
    for (const field of FIELDS) {
      if (from[field] !== undefined) to[field] = from[field]
    }
  }

  // Parses its own input and takes the result, replacing what it held.
  async parsed(): Promise<this> {
    const result = await parse(this)
    this.app = result.app
    this.action = result.action
    this.parameters = result.parameters
    return this
  }

  // An empty record counts: after `parsed()` this always holds.
  isParsed(): boolean {
    return isRecord(this.app) && isRecord(this.action)
  }
}

const isRecord = (value: unknown) => typeof value === 'object' && value !== null

export function hasRequiredParameters(command: Command): boolean {
  if (!command.isParsed()) return false
  return (command.parameters ?? []).every((parameter) => !parameter.required || Boolean(parameter.argument))
}

export async function isValidCommand(command: Command): Promise<boolean> {
  if (!command.isParsed()) await command.parsed()
  return Boolean(hasRequiredParameters(command))
}
