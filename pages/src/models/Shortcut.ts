import {
  decodeFromKeyboardListener,
  humanizeKeys,
  sortKeys,
  type RecordedKeyEvent,
} from '@/lib/keys'
import { StandardModel, copyFields, field, parseWith, type Fields } from './StandardModel'
import { publicIdFor } from './publicId'

// The fields taken from the source as they are; `public_id`, `keys` and
// `platform` are made by the constructor.
export const SHORTCUT_FIELDS = {
  id: field<number>(),
  title: field<string>(),
  kind: field<string>(),
  target: field<string>(),
  updated_at: field<string>(),
  user_id: field<number>(),
}

// A global shortcut of the user. Its keys are kept in accelerator order;
// `humanizedKeys` is their display form and is never stored.
export interface Shortcut extends Fields<typeof SHORTCUT_FIELDS> {}
export class Shortcut extends StandardModel {
  static modelName = 'Shortcut'
  declare public_id: string
  declare keys: string
  declare platform: string
  declare humanizedKeys: string[]

  constructor(source: object = {}) {
    super(source)
    const record = source as Record<string, unknown>
    copyFields(this, source, SHORTCUT_FIELDS)
    this.public_id = publicIdFor('sht_', record.public_id)
    this.platform = typeof record.platform === 'string' && record.platform !== '' ? record.platform : 'macos'
    this.keys = this.initializeKeys(record)
    this.humanizedKeys = humanizeKeys(this.keys.split('+'))
  }

  initializeKeys(record: Record<string, unknown>): string {
    const names =
      record.source === 'keyboard_listener'
        ? decodeFromKeyboardListener((record.keys ?? []) as RecordedKeyEvent[])
        : String(record.keys ?? '').split('+')
    return (sortKeys(names) ?? []).join('+')
  }

  keysArray(): string[] {
    return this.keys.split('+')
  }

  static parse(records: unknown): Shortcut[] {
    return parseWith((record) => new Shortcut(record), records)
  }
}
