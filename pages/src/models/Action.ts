import { StandardModel, copyFields, field, parseWith, type Fields } from './StandardModel'

export const ACTION_FIELDS = {
  id: field<number>(),
  vector: field<string>(),
  kind: field<string>(),
  position: field<number>(),
  description: field<string | null>(),
  is_primary: field<boolean>(),
  takes_parameters: field<boolean>(),
  takes_multiple_parameters: field<boolean>(),
  base_url: field<string>(),
  format: field<string>(),
  parameters: field<unknown[]>(),
  app_id: field<number>(),
}

// An HTTP action of a connected app. `parameters` is not a column.
export interface Action extends Fields<typeof ACTION_FIELDS> {}
export class Action extends StandardModel {
  static modelName = 'Action'

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, ACTION_FIELDS)
  }

  static parse(records: unknown): Action[] {
    return parseWith((record) => new Action(record), records)
  }
}
