// What the palette shows of an answer: the view for its format, the text of
// its data, and the icon of its status kind.

export type ResponseView = 'Json' | 'Statistic' | null

/** "json" and "raw" show as JSON, "statistics" as cards, anything else not at all. */
export function responseView(format: unknown): ResponseView {
  if (format === 'json' || format === 'raw') return 'Json'
  if (format === 'statistics') return 'Statistic'
  return null
}

/** An object or a list indented by two blanks, a text as it came, nothing for no data. */
export function displayedData(data: unknown): string {
  if (data === null || data === undefined) return ''
  if (typeof data === 'string') return data
  return JSON.stringify(data, null, 2) ?? ''
}

/** The clipboard's copy: compact JSON, so a text is copied as a quoted JSON string. */
export function copiedData(data: unknown): string {
  return JSON.stringify(data ?? null)
}

// What the status icon says when a request got no answer.
export const NO_ANSWER = 'No answer: the request could not be completed'

export type StatusIcon = 'circle-check' | 'exclamation-circle' | 'teapot'

export function statusLook(kind: unknown): { icon: StatusIcon; color: string; title?: string } | null {
  switch (kind) {
    case 'success':
      return { icon: 'circle-check', color: 'bg-green-50 text-green-600' }
    case 'client_error':
    case 'server_error':
      return { icon: 'exclamation-circle', color: 'bg-amber-50 text-amber-500' }
    case 'no_answer':
      return { icon: 'exclamation-circle', color: 'bg-red-50 text-red-600', title: NO_ANSWER }
    case 'teapot':
      return { icon: 'teapot', color: 'bg-gray-100 text-gray-500' }
    default:
      return null
  }
}

export type StatisticIcon = 'up' | 'down' | 'equal'

/** One card of a statistics answer; anything that is not an object gives none. */
export interface StatisticElement {
  label: string
  value: unknown
  icon?: StatisticIcon
  helper_text?: string
}

export function statisticElements(data: unknown): StatisticElement[] {
  if (!Array.isArray(data)) return []
  return data.filter((element): element is StatisticElement => typeof element === 'object' && element !== null)
}
