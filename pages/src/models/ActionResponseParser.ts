import { StandardModel, copyFields, parseWith } from './StandardModel'

export const ACTION_RESPONSE_PARSER_FIELDS = [
  'id', 'action_id', 'collection_expression', 'title_expression', 'subtitle_expression', 'metadata_url_expression',
] as const

// How an action's answer becomes palette suggestions.
export class ActionResponseParser extends StandardModel {
  static modelName = 'ActionResponseParser'
  declare id?: number
  declare action_id?: number
  declare collection_expression?: string | null
  declare title_expression?: string
  declare subtitle_expression?: string | null
  declare metadata_url_expression?: string | null

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, ACTION_RESPONSE_PARSER_FIELDS)
  }

  static parse(records: unknown): ActionResponseParser[] {
    return parseWith((record) => new ActionResponseParser(record), records)
  }
}
