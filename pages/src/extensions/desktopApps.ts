// The cache of the computer's applications (`desktop_apps` in the cache
// database), rebuilt from one search of the whole computer.
import { spawn } from '@/api/shell'
import { database } from '@/database'
import { deleteWhere, insertRecords } from '@/database/statements'
import { parseLine } from './spotlightLine'

export const MDFIND_SCOPE = 'spawn-mdfind'
export const CACHED_ROWS_LIMIT = 16

export const CACHE_JOB_ARGUMENTS = ['kind:application', '-attr', 'kMDItemDisplayName', '-attr', 'kMDItemContentType']

export const EXCLUDED_DIRECTORIES = [
  '/Library/Application Support/',
  '/Library/Application Scripts/',
  '/System/Library/PrivateFrameworks/',
  '/System/Library/Frameworks/',
  '/System/Library/Input Methods/',
  '/System/Library/Services/',
  '/System/Library/CoreServices/',
]

// Rows per insert: SQLite binds at most 32,766 values in one statement.
const INSERT_BATCH = 4000

export interface DesktopApp {
  id?: number
  path: string
  title: string
}

/** Cached applications whose title contains `text` (a LIKE pattern, bound), title descending. */
export async function fetchCachedDesktopApps(text: string): Promise<DesktopApp[]> {
  const rows = await database('cache')
    .selectFrom('desktop_apps')
    .selectAll()
    .where('title', 'like', `%${text}%`)
    .orderBy('title', 'desc')
    .limit(CACHED_ROWS_LIMIT)
    .execute()
  return rows as DesktopApp[]
}

const excluded = (path: string) => EXCLUDED_DIRECTORIES.some((fragment) => path.includes(fragment))

/** Empties `desktop_apps`, searches the computer and stores what it found when the search ends. */
export async function cacheDesktopAppsJob(): Promise<number> {
  await deleteWhere('desktop_apps', undefined, undefined, 'cache')
  const found: DesktopApp[] = []
  const ended = new Promise<void>((resolve, reject) => {
    spawn(MDFIND_SCOPE, CACHE_JOB_ARGUMENTS, {
      stdout: (line) => {
        const parsed = parseLine(line)
        if (parsed && !excluded(parsed.path)) found.push(parsed)
      },
      close: () => resolve(),
    }).catch(reject)
  })
  await ended
  for (let at = 0; at < found.length; at += INSERT_BATCH) {
    await insertRecords('desktop_apps', found.slice(at, at + INSERT_BATCH), 'cache')
  }
  return found.length
}
