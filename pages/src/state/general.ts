// `$general`: the search query and the state-record lists of every page,
// each list under a plural table name.
import { map } from 'nanostores'

export type GeneralState = { searchQuery: string } & Record<string, unknown>

export const $general = map<GeneralState>({ searchQuery: '' })
