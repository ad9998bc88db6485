// The user's records as the finders read them, ordered by position where
// they have one. Apps and actions are listed at every typed character and
// seldom change: their rows are kept with the database's change stamp and
// read again once it moved; every call still gets models of its own.
import { changeStamp } from '@/database/changeStamp'
import { Action } from '@/models/Action'
import { Alias } from '@/models/Alias'
import { App } from '@/models/App'
import { Parameter } from '@/models/Parameter'
import { allLocalRecords } from '@/models/records'

type Row = Record<string, unknown>

const kept = new Map<string, { stamp: string; rows: Row[] }>()

// The rows of each table, read anew where the stamp moved since they were
// kept. One stamp serves every table of the call: it is the file's. An
// empty answer is never kept: a failed read gives one too, and an empty
// table costs nothing to read again.
async function keptRows(tables: string[]): Promise<Row[][]> {
  const stamp = await changeStamp().catch(() => null)
  return Promise.all(
    tables.map(async (table) => {
      const known = kept.get(table)
      if (stamp !== null && known?.stamp === stamp) return known.rows
      const rows = (await allLocalRecords(table)) as Row[]
      if (stamp !== null && rows.length > 0) kept.set(table, { stamp, rows })
      else kept.delete(table)
      return rows
    }),
  )
}

export const allApps = async () => App.parse((await keptRows([App.tableName()]))[0])
export const allActions = async () => Action.parse((await keptRows([Action.tableName()]))[0])

/** The actions' rows as read, shared: not to be changed. A model is made
 * of only those a caller keeps (a search may match thousands and show a
 * few); and the apps, checked against the same stamp. */
export async function actionRowsAndApps(): Promise<[readonly Readonly<Row>[], App[]]> {
  const [actions, apps] = await keptRows([Action.tableName(), App.tableName()])
  return [actions, App.parse(apps)]
}
export const allAliases = () => Alias.all()
export const allParameters = () => Parameter.all()

/** Lowest position first; a missing position counts as 0; ties keep their order. */
export function byPosition<T extends { position?: number | null }>(list: T[]): T[] {
  return [...list].sort((a, b) => (a.position ?? 0) - (b.position ?? 0))
}

/** The image a row of this app shows: its direct image, else its image. */
export function appImage(app: App): string | undefined {
  return app.direct_image_url || app.image_url || undefined
}
