import { StandardModel, copyFields, parseWith } from './StandardModel'

export const ACTION_FIELDS = [
  'id', 'vector', 'kind', 'position', 'description', 'is_primary', 'takes_parameters',
  'takes_multiple_parameters', 'base_url', 'format', 'parameters', 'app_id',
] as const

// An HTTP action of a connected app. `parameters` is not a column.
export class Action extends StandardModel {
  static modelName = 'Action'
  declare id?: number
  declare vector?: string
  declare kind?: string
  declare position?: number
  declare description?: string | null
  declare is_primary?: boolean
  declare takes_parameters?: boolean
  declare takes_multiple_parameters?: boolean
  declare base_url?: string
  declare format?: string
  declare parameters?: unknown[]
  declare app_id?: number

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, ACTION_FIELDS)
  }

  static parse(records: unknown): Action[] {
    return parseWith((record) => new Action(record), records)
  }
}
