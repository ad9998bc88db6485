// Base of every page-side model: one table of the primary database, named
// after the class, and the operations find, all, save, update and destroy
// through the record facade.
import { allRecords, destroyRecord, findRecord, saveRecord, updateRecord, type FacadeOptions } from './records'
import { tableNameOf } from './naming'

export interface FindOptions {
  source?: 'local' | 'global' | 'state'
  param?: string
}

export class StandardModel {
  // The class name as written in the source. Kept explicitly, since a
  // minified build renames classes.
  static modelName = 'StandardModel'

  // The base constructor takes nothing from its argument.
  // eslint-disable-next-line @typescript-eslint/no-unused-vars
  constructor(_source?: object) {}

  static tableName(): string {
    return tableNameOf(this.modelName)
  }

  // Whether the class defines its own parser (the base one only raises).
  static hasParser(): boolean {
    return this.parse !== StandardModel.parse
  }

  static parse(_records: unknown): StandardModel[] {
    throw new Error('Method not implemented.')
  }

  // A list of one model for the first row whose column equals value; an
  // empty list when no row matches.
  static async find(value: unknown, options: FindOptions = {}): Promise<unknown> {
    const row = await findRecord(this.tableName(), value, options.param ?? 'id', options.source ?? 'local')
    if (!this.hasParser()) return row
    return row === undefined ? [] : this.parse(row)
  }

  static async all(options: Pick<FindOptions, 'source'> = {}): Promise<unknown[]> {
    const rows = await allRecords(this.tableName(), { source: options.source ?? 'local' })
    return this.hasParser() ? this.parse(rows) : rows
  }

  tableName(): string {
    return (this.constructor as typeof StandardModel).tableName()
  }

  save(options: Partial<FacadeOptions> = {}) {
    return saveRecord(this.tableName(), this, {
      performLocally: true,
      performGlobally: false,
      performState: false,
      ...options,
    })
  }

  update(changes: object = {}, options: Partial<FacadeOptions> = {}) {
    return updateRecord(this.tableName(), this, changes, options)
  }

  destroy(options: Partial<FacadeOptions> = {}) {
    return destroyRecord(this.tableName(), this, options)
  }
}

// Copies the named fields that the source holds a value for.
export function copyFields(target: object, source: unknown, fields: readonly string[]) {
  if (!source || typeof source !== 'object') return
  const from = source as Record<string, unknown>
  const to = target as Record<string, unknown>
  for (const field of fields) {
    if (from[field] !== undefined) to[field] = from[field]
  }
}

// One record or a list of records as a list of models.
export function parseWith<T>(make: (record: object) => T, records: unknown): T[] {
  const list = Array.isArray(records) ? records : [records]
  return list.map((record) => make((record ?? {}) as object))
}
