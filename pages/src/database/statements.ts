// The statement forms that the record layer issues on a table of the copy.
// Every value is bound; only the CURRENT_TIMESTAMP default is written into
// the text. Writes hand back the runner's answer, which cannot tell a refused
// row from a stored one.
import { databaseByName } from './index'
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
