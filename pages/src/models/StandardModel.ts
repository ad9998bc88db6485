// Base of every page-side model: one table of the primary database, named
// after the class, and the operations find, all, save, update and destroy
// through the record facade.
import { allRecords, destroyRecord, findRecord, saveRecord, updateRecord, type FacadeOptions } from './records'
import { tableNameOf } from './naming'

export interface FindOptions {
  source?: 'local' | 'global' | 'state'
  param?: string
}

// A model class as its class operations see it.
export interface ModelClass<M extends StandardModel> {
  new (source?: object): M
  tableName(): string
  hasParser(): boolean
  parse(records: unknown): M[]
}

export class StandardModel {
  // The class name as written in the source. Kept explicitly, since a
  // minified build renames classes.
  static modelName = 'StandardModel'

  // The base constructor takes nothing from its argument.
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
  // empty list when no row matches. A class without its own parser answers
  // the row itself.
  static async find<M extends StandardModel>(this: ModelClass<M>, value: unknown, options: FindOptions = {}): Promise<M[]> {
    const row = await findRecord(this.tableName(), value, options.param ?? 'id', options.source ?? 'local')
    if (!this.hasParser()) return row as unknown as M[]
    return row === undefined ? [] : this.parse(row)
  }

  // Every row, as models; a class without its own parser answers the rows.
  static async all<M extends StandardModel>(this: ModelClass<M>, options: Pick<FindOptions, 'source'> = {}): Promise<M[]> {
    const rows = await allRecords(this.tableName(), { source: options.source ?? 'local' })
    return this.hasParser() ? this.parse(rows) : (rows as unknown as M[])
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

// A model's fields, each declared once: the name, and for the compiler the
// type of its value (`field<number>()`). The class takes its properties
// from `Fields<typeof ...>` and its constructor copies these names.
export interface FieldOf<T> {
  readonly valueType?: T
}
export const field = <T>(): FieldOf<T> => ({})
export type FieldTypes = Record<string, FieldOf<unknown>>
export type Fields<S extends FieldTypes> = { [K in keyof S]?: S[K] extends FieldOf<infer T> ? T : never }

// Copies the fields that the source holds a value for.
export function copyFields(target: object, source: unknown, fields: FieldTypes | readonly string[]) {
  if (!source || typeof source !== 'object') return
  const from = source as Record<string, unknown>
  const to = target as Record<string, unknown>
  for (const name of Array.isArray(fields) ? fields : Object.keys(fields)) {
    if (from[name] !== undefined) to[name] = from[name]
  }
}

// One record or a list of records as a list of models.
export function parseWith<T>(make: (record: object) => T, records: unknown): T[] {
  const list = Array.isArray(records) ? records : [records]
  return list.map((record) => make((record ?? {}) as object))
}
