import { StandardModel, copyFields, parseWith } from './StandardModel'
import { publicIdFor } from './publicId'

export const ALIAS_FIELDS = ['id', 'handle', 'command', 'user_id'] as const

// A command alias of the user. Made without a public id, it gets a new one.
export class Alias extends StandardModel {
  static modelName = 'Alias'
  declare id?: number
  declare handle?: string
  declare command?: string
  declare public_id: string
  declare user_id?: number

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, ALIAS_FIELDS)
    this.public_id = publicIdFor('als_', (source as { public_id?: unknown }).public_id)
  }

  static parse(records: unknown): Alias[] {
    return parseWith((record) => new Alias(record), records)
  }
}
