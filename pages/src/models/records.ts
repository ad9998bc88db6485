// The record facade: a save, update or destroy on up to three record stores
// (the local database, the account service and page state), in a fixed order,
// answering what each store said.
import { logFailure, WriteFailed } from '@/database/dialect'
import { deleteWhere, allRows, firstMatch, insertRecords, updateWhere } from '@/database/statements'
import { bridgeFetch } from '@/api/http'
import { compactUndefined } from '@/lib/utils'
import { $general } from '@/state/general'
import { accountHeaders } from './authenticationHeaders'
import { pluralName } from './naming'
import { ParameterAdapter } from './parameterAdapter'

export interface FacadeOptions {
  performLocally: boolean
  performGlobally: boolean
  performState: boolean
  remoteUrl: string
}

export interface FacadeResult {
  locally: unknown
  globally: unknown
  state: unknown
  completely: boolean
}

type AnyRecord = Record<string, unknown>

const defaults = (options: Partial<FacadeOptions> = {}): FacadeOptions => ({
  performLocally: true,
  performGlobally: true,
  performState: false,
  remoteUrl: '',
  ...options,
})

const result = (locally: unknown, globally: unknown, state: unknown): FacadeResult => ({
  locally,
  globally,
  state,
  completely: Boolean(locally && globally && state),
})

// ---- local store -------------------------------------------------------

export async function findLocalRecord(name: string, value: unknown, column = 'id') {
  return firstMatch(pluralName(name), column, value)
}

export async function allLocalRecords(name: string) {
  return allRows(pluralName(name))
}

// A record the database turns down answers false, as does a change with
// nothing to set; a database that takes no writes at all (locked, read-only,
// full) rejects, so that the caller does not go on as if it had.
function refusal(error: unknown): false {
  logFailure(error)
  if (error instanceof WriteFailed && !error.refused) throw error
  return false
}

export async function saveLocalRecord(name: string, record: object) {
  try {
    return await insertRecords(pluralName(name), record)
  } catch (error) {
    return refusal(error)
  }
}

export async function updateLocalRecord(name: string, record: object, changes: object = {}) {
  try {
    compactUndefined(changes)
    return await updateWhere(pluralName(name), changes, 'public_id', (record as AnyRecord).public_id)
  } catch (error) {
    return refusal(error)
  }
}

export async function destroyLocalRecord(name: string, record: object) {
  try {
    return await deleteWhere(pluralName(name), 'public_id', (record as AnyRecord).public_id)
  } catch (error) {
    return refusal(error)
  }
}

// ---- global store (the account service) ---------------------------------

export function rootUrl(): string {
  return String((globalThis as { ROOT_URL?: unknown }).ROOT_URL ?? '')
}

function collectionUrl(name: string, remoteUrl = ''): string {
  return remoteUrl !== '' ? remoteUrl : `${rootUrl()}/api/v1/${pluralName(name)}/`
}


// The stored record of a 2xx reply; false for any other status. A 2xx reply
// whose body is not JSON answers true: the service took the record.
function storedRecord(status: number, ok: boolean, body: string): unknown {
  if (!ok) return false
  try {
    return JSON.parse(body)
  } catch {
    return true
  }
}

const recordId = (record: AnyRecord) => (record.id === undefined || record.id === null ? undefined : record.id)

export async function saveGlobalRecord(name: string, record: object, options: Partial<FacadeOptions> = {}) {
  const payload = ParameterAdapter.process(name, record)
  const reply = await bridgeFetch(collectionUrl(name, options.remoteUrl), {
    method: 'POST',
    headers: accountHeaders(),
    body: JSON.stringify(payload),
  })
  return storedRecord(reply.status, reply.ok, reply.body)
}

export async function updateGlobalRecord(
  name: string,
  record: object,
  changes: object = {},
  options: Partial<FacadeOptions> = {},
) {
  const r = record as AnyRecord
  const id = recordId(r)
  const target =
    id !== undefined
      ? `${collectionUrl(name, options.remoteUrl)}${encodeURIComponent(String(id))}`
      : `${collectionUrl(name, options.remoteUrl)}-1?public_id=${encodeURIComponent(String(r.public_id ?? ''))}`
  const payload = compactUndefined({ ...ParameterAdapter.process(name, { ...changes }) } as AnyRecord)
  const reply = await bridgeFetch(target, { method: 'PUT', headers: accountHeaders(), body: JSON.stringify(payload) })
  return storedRecord(reply.status, reply.ok, reply.body)
}

export async function destroyGlobalRecord(name: string, record: object, options: Partial<FacadeOptions> = {}) {
  const r = record as AnyRecord
  const id = recordId(r)
  let target = `${collectionUrl(name, options.remoteUrl)}${id !== undefined ? encodeURIComponent(String(id)) : '-1'}`
  if (typeof r.public_id === 'string' && r.public_id !== '') target += `?public_id=${encodeURIComponent(r.public_id)}`
  const reply = await bridgeFetch(target, { method: 'DELETE', headers: accountHeaders() })
  return reply.ok
}

// ---- state store (lists in $general) ------------------------------------

function stateList(name: string): AnyRecord[] {
  const list = $general.get()[pluralName(name)]
  return Array.isArray(list) ? (list as AnyRecord[]) : []
}

export function saveStateRecord(name: string, record: object) {
  $general.setKey(pluralName(name), [...stateList(name), record])
  return record
}

export function updateStateRecord(name: string, record: object, _changes: object = {}) {
  const publicId = (record as AnyRecord).public_id
  $general.setKey(
    pluralName(name),
    stateList(name).map((entry) => (entry.public_id === publicId ? (record as AnyRecord) : entry)),
  )
  return record
}

export function destroyStateRecord(name: string, record: object) {
  const publicId = (record as AnyRecord).public_id
  $general.setKey(
    pluralName(name),
    stateList(name).filter((entry) => entry.public_id !== publicId),
  )
  return true
}

// ---- the facade ----------------------------------------------------------

export async function findRecord(name: string, value: unknown, column = 'id', source = 'local') {
  return source === 'local' ? findLocalRecord(name, value, column) : undefined
}

export async function allRecords(name: string, options: { source?: string } = {}) {
  return (options.source ?? 'local') === 'local' ? allLocalRecords(name) : []
}

export async function saveRecord(name: string, record: object, options: Partial<FacadeOptions> = {}) {
  const o = defaults(options)
  let globally: unknown
  let state: unknown = false
  let locally: unknown
  // The facade's save always posts to the collection URL.
  if (o.performGlobally) globally = await saveGlobalRecord(name, record)
  if (o.performState) state = saveStateRecord(name, record)
  if (o.performLocally) {
    if (globally && typeof globally === 'object') {
      const stored = globally as AnyRecord
      const target = record as AnyRecord
      target.id = stored.id
      target.public_id = stored.public_id
    }
    locally = await saveLocalRecord(name, record)
  }
  return result(locally, globally, state)
}

export async function updateRecord(
  name: string,
  record: object,
  changes: object = {},
  options: Partial<FacadeOptions> = {},
) {
  const o = defaults(options)
  let globally: unknown
  let locally: unknown
  let state: unknown = false
  if (o.performGlobally) globally = await updateGlobalRecord(name, record, changes, o)
  if (o.performLocally) locally = await updateLocalRecord(name, record, changes)
  if (o.performState) state = updateStateRecord(name, record, changes)
  return result(locally, globally, state)
}

export async function destroyRecord(name: string, record: object, options: Partial<FacadeOptions> = {}) {
  const o = defaults(options)
  let globally: unknown
  let locally: unknown
  let state: unknown = false
  if (o.performGlobally) globally = await destroyGlobalRecord(name, record, o)
  if (o.performLocally) locally = await destroyLocalRecord(name, record)
  if (o.performState) state = destroyStateRecord(name, record)
  return result(locally, globally, state)
}
