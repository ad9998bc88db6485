// The statement forms that the record layer issues on a table of the copy.
// Every value is bound; only the CURRENT_TIMESTAMP default is written into
// the text. Writes hand back the runner's answer, which cannot tell a refused
// row from a stored one.
import type { BatchStatement } from '@/api/sql'
import { runBatch } from './dialect'
import { databaseByName, pathResolverOf } from './index'
import { tableDefinition } from './schema'
import { insertValues, updateValues, type Row } from './values'

export async function firstMatch(table: string, column: string, value: unknown, name = 'primary'): Promise<Row | undefined> {
  tableDefinition(table, name)
  return databaseByName(name).selectFrom(table).selectAll().where(column, '=', value).limit(1).executeTakeFirst()
}

export async function allRows(table: string, name = 'primary'): Promise<Row[]> {
  tableDefinition(table, name)
  return databaseByName(name).selectFrom(table).selectAll().execute()
}

export async function insertRecords(table: string, records: object | object[], name = 'primary') {
  const definition = tableDefinition(table, name)
  const rows = (Array.isArray(records) ? records : [records]).map((record) => insertValues(definition, record))
  return databaseByName(name).insertInto(table).values(rows).execute()
}

// Throws "No values to set" before anything is sent when the change holds no value.
export async function updateWhere(table: string, change: object, column: string, value: unknown, name = 'primary') {
  const values = updateValues(tableDefinition(table, name), change)
  return databaseByName(name).updateTable(table).set(values).where(column, '=', value).execute()
}

export async function deleteWhere(table: string, column?: string, value?: unknown, name = 'primary') {
  tableDefinition(table, name)
  const statement = databaseByName(name).deleteFrom(table)
  return column === undefined ? statement.execute() : statement.where(column, '=', value).execute()
}

// Statements per transaction of `writeInBatches`: large enough that a sync
// per batch costs little, small enough that one bridge message stays small.
export const BATCH_STATEMENTS = 1000

const compiled = (statement: { compile(): { sql: string; parameters: readonly unknown[] } }): BatchStatement => {
  const { sql, parameters } = statement.compile()
  return { query: sql, values: [...parameters] }
}

/** The insert of one record, for `writeInBatches`. */
export function insertStatement(table: string, record: object, name = 'primary'): BatchStatement {
  return compiled(databaseByName(name).insertInto(table).values(insertValues(tableDefinition(table, name), record)))
}

/** The deletion of every row of the table, for `writeInBatches`. */
export function clearStatement(table: string, name = 'primary'): BatchStatement {
  tableDefinition(table, name)
  return compiled(databaseByName(name).deleteFrom(table))
}

/**
 * Runs the statements in order, BATCH_STATEMENTS to a transaction. Answers,
 * per statement, why the database turned it down, or null when it took it;
 * rejects (WriteFailed) at the first batch that failed otherwise, that batch
 * not stored and none after it run.
 */
export async function writeInBatches(statements: BatchStatement[], name = 'primary'): Promise<(string | null)[]> {
  const refusals: (string | null)[] = []
  for (let at = 0; at < statements.length; at += BATCH_STATEMENTS) {
    refusals.push(...(await runBatch(pathResolverOf(name), statements.slice(at, at + BATCH_STATEMENTS))))
  }
  return refusals
}
