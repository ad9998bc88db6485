import { StandardModel, copyFields, parseWith } from './StandardModel'

export const APP_FIELDS = [
  'id', 'title', 'directive', 'description', 'image_url', 'direct_image_url', 'actions', 'authentication_method',
] as const

// A connected app. `actions` and `authentication_method` are not columns.
export class App extends StandardModel {
  static modelName = 'App'
  declare id?: number
  declare title?: string
  declare directive?: string
  declare description?: string | null
  declare image_url?: string | null
  declare direct_image_url?: string | null
  declare actions?: unknown[]
  declare authentication_method?: unknown

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, APP_FIELDS)
  }

  static parse(records: unknown): App[] {
    return parseWith((record) => new App(record), records)
  }
}
