// Shapes a record for the account service. Mappings are keyed by singular
// model names; a record with no mapping goes out with all its defined fields.
import { platformName } from '@/lib/keys'
import { singularName } from './naming'

type Mapping = (record: Record<string, unknown>) => Record<string, unknown>

const MAPPINGS: Record<string, Mapping> = {
  // The platform is always the running one, whatever the shortcut holds.
  shortcut: (record) => ({
    id: record.id,
    public_id: record.public_id,
    title: record.title,
    keys: record.keys,
    target: record.target,
    platform: platformName(),
    kind: record.kind,
    user_id: record.user_id,
  }),
}

export const ParameterAdapter = {
  has(name: string): boolean {
    return Object.prototype.hasOwnProperty.call(MAPPINGS, singularName(name))
  },
  process(name: string, record: object): object {
    return ParameterAdapter.has(name) ? MAPPINGS[singularName(name)](record as Record<string, unknown>) : record
  },
  shortcut(record: object): object {
    return MAPPINGS.shortcut(record as Record<string, unknown>)
  },
}
