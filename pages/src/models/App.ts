import { StandardModel, copyFields, field, parseWith, type Fields } from './StandardModel'

export const APP_FIELDS = {
  id: field<number>(),
  title: field<string>(),
  directive: field<string>(),
  description: field<string | null>(),
  image_url: field<string | null>(),
  direct_image_url: field<string | null>(),
  actions: field<unknown[]>(),
  authentication_method: field<unknown>(),
}

// A connected app. `actions` and `authentication_method` are not columns.
export interface App extends Fields<typeof APP_FIELDS> {}
export class App extends StandardModel {
  static modelName = 'App'

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, APP_FIELDS)
  }

  static parse(records: unknown): App[] {
    return parseWith((record) => new App(record), records)
  }
}
