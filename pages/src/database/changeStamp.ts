// A stamp of a database's contents as the bridge's connection sees them: it
// moves with every commit of another connection (data_version), every row
// this connection changed (total_changes; every page writes through it) and
// every schema change. Two equal stamps of one address mean no table of the
// file has changed in between.
import { loadDatabase, selectRows } from '@/api/sql'
import { pathResolverOf } from './index'

export const CHANGE_STAMP_QUERY =
  'SELECT (SELECT data_version FROM pragma_data_version) AS data, ' +
  '(SELECT schema_version FROM pragma_schema_version) AS schema, total_changes() AS changes'

/** The stamp of the database `name` ("primary" or "cache"); rejects when it cannot be read. */
export async function changeStamp(name = 'primary'): Promise<string> {
  const db = await loadDatabase(`sqlite:${await pathResolverOf(name)()}`)
  const rows = await selectRows(db, CHANGE_STAMP_QUERY, [])
  if (rows.length !== 1) throw new Error('the database gave no change stamp')
  return `${db}\n${JSON.stringify(rows[0])}`
}
