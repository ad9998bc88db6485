import { StandardModel, copyFields, parseWith } from './StandardModel'

export const PARAMETER_FIELDS = [
  'id', 'argument', 'default_argument', 'kind', 'key', 'flag', 'dynamic', 'title', 'label', 'datatype',
  'description', 'required', 'autofill', 'is_primary', 'action_id',
] as const

// A parameter of an action. `argument`, `dynamic` and `title` are not columns.
export class Parameter extends StandardModel {
  static modelName = 'Parameter'
  declare id?: number
  declare argument?: string
  declare default_argument?: string | null
  declare kind?: string
  declare key?: string
  declare flag?: string
  declare dynamic?: unknown
  declare title?: string
  declare label?: string
  declare datatype?: string
  declare description?: string | null
  declare required?: boolean
  declare autofill?: boolean
  declare is_primary?: boolean
  declare action_id?: number

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, PARAMETER_FIELDS)
  }

  static parse(records: unknown): Parameter[] {
    return parseWith((record) => new Parameter(record), records)
  }
}
