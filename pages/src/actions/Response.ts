// The reply of an action request: its status, format and parsed data. Other
// modules import it as `ActionResponse`, so the browser's `Response` stays visible.
import type { Command } from '@/commands/Command'
import { ActionResponseParser } from '@/models/ActionResponseParser'
import { Suggestion } from '@/suggestions/Suggestion'
import { pluck } from './pluck'
import { refusedScheme } from '@/suggestions/redirect'

export const ACCEPTED_FORMATS = ['json', 'suggestions', 'statistics'] as const

export interface ResponseSource {
  status_code?: number | null
  data?: unknown
  format?: string | null
}

export class Response {
  status_code: number | null
  data: unknown
  format: string

  constructor(source: ResponseSource = {}) {
    this.status_code = source.status_code ?? null
    this.data = source.data === undefined ? {} : source.data
    this.format = source.format ? source.format : 'json'
  }

  static availableFormats() {
    return ACCEPTED_FORMATS
  }

  // The rows of a "suggestions" answer, through the action's response
  // parser. An action without a parser gives no rows and says so.
  async constructSuggestions(command: Command): Promise<Suggestion[]> {
    const actionId = (command.action as { id?: unknown } | undefined)?.id
    const parsers = await ActionResponseParser.all()
    const parser = parsers.find((candidate) => candidate.action_id === actionId)
    if (!parser) {
      console.error(`No response parser found for action ${String(actionId)}; the answer gives no suggestions.`)
      return []
    }
    const iconPath = (command.app as { image_url?: unknown } | undefined)?.image_url
    return pluck(this.data, parser.collection_expression).map((element) => {
      const url = pluck(element, parser.metadata_url_expression)[0]
      // A link the answer may not open is shown refused (see redirect.ts);
      // the console says why when the row is chosen.
      const refused = typeof url === 'string' && url !== '' ? refusedScheme(url) : null
      return new Suggestion(command, {
        source: 'Response',
        title: pluck(element, parser.title_expression)[0] as string,
        subtitle: pluck(element, parser.subtitle_expression)[0] as string,
        icon: 'code-asterisk',
        iconPath: iconPath as string,
        singular: false,
        handlerKey: 'redirect',
        metadata: refused ? { url, refused } : { url },
      })
    })
  }
}
