import { StandardModel, copyFields, field, parseWith, type Fields } from './StandardModel'

export const PARAMETER_FIELDS = {
  id: field<number>(),
  argument: field<string>(),
  default_argument: field<string | null>(),
  kind: field<string>(),
  key: field<string>(),
  flag: field<string>(),
  dynamic: field<unknown>(),
  title: field<string>(),
  label: field<string>(),
  datatype: field<string>(),
  description: field<string | null>(),
  required: field<boolean>(),
  autofill: field<boolean>(),
  is_primary: field<boolean>(),
  action_id: field<number>(),
}

// A parameter of an action. `argument`, `dynamic` and `title` are not columns.
export interface Parameter extends Fields<typeof PARAMETER_FIELDS> {}
export class Parameter extends StandardModel {
  static modelName = 'Parameter'

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, PARAMETER_FIELDS)
  }

  static parse(records: unknown): Parameter[] {
    return parseWith((record) => new Parameter(record), records)
  }
}
