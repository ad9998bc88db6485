import {
  decodeFromKeyboardListener,
  humanizeKeys,
  sortKeys,
  type RecordedKeyEvent,
} from '@/shortcuts/keys'
import { StandardModel, copyFields, parseWith } from './StandardModel'
import { publicIdFor } from './publicId'

const COPIED_FIELDS = ['id', 'title', 'kind', 'target', 'user_id', 'updated_at'] as const

// A global shortcut of the user. Its keys are kept in accelerator order;
// `humanizedKeys` is their display form and is never stored.
export class Shortcut extends StandardModel {
  static modelName = 'Shortcut'
  declare id?: number
  declare public_id: string
  declare title?: string
  declare kind?: string
  declare keys: string
  declare target?: string
  declare platform: string
  declare updated_at?: string
  declare user_id?: number
  declare humanizedKeys: string[]

  constructor(source: object = {}) {
    super(source)
    const record = source as Record<string, unknown>
    copyFields(this, source, COPIED_FIELDS)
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
