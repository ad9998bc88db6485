import { StandardModel, copyFields, field, parseWith, type Fields } from './StandardModel'
import { publicIdFor } from './publicId'

export const ALIAS_FIELDS = {
  id: field<number>(),
  handle: field<string>(),
  command: field<string>(),
  user_id: field<number>(),
}

// A command alias of the user. Made without a public id, it gets a new one.
export interface Alias extends Fields<typeof ALIAS_FIELDS> {}
export class Alias extends StandardModel {
  static modelName = 'Alias'
  declare public_id: string

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, ALIAS_FIELDS)
    this.public_id = publicIdFor('als_', (source as { public_id?: unknown }).public_id)
  }

  static parse(records: unknown): Alias[] {
    return parseWith((record) => new Alias(record), records)
  }
}
