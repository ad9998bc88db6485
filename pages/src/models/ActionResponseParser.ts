import { StandardModel, copyFields, field, parseWith, type Fields } from './StandardModel'

export const ACTION_RESPONSE_PARSER_FIELDS = {
  id: field<number>(),
  action_id: field<number>(),
  collection_expression: field<string | null>(),
  title_expression: field<string>(),
  subtitle_expression: field<string | null>(),
  metadata_url_expression: field<string | null>(),
}

// How an action's answer becomes palette suggestions.
export interface ActionResponseParser extends Fields<typeof ACTION_RESPONSE_PARSER_FIELDS> {}
export class ActionResponseParser extends StandardModel {
  static modelName = 'ActionResponseParser'

  constructor(source: object = {}) {
    super(source)
    copyFields(this, source, ACTION_RESPONSE_PARSER_FIELDS)
  }

  static parse(records: unknown): ActionResponseParser[] {
    return parseWith((record) => new ActionResponseParser(record), records)
  }
}
