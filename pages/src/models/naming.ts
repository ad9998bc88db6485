// Table names follow from model class names: "ActionResponseParser" is kept
// in the table "action_response_parsers".
import pluralize from 'pluralize'

export function pluralName(name: string): string {
  return pluralize.plural(name)
}

export function singularName(name: string): string {
  return pluralize.singular(name)
}

// Split before every capital (a "." right before one is dropped), join with
// "_", lower-case, and put the last word in the plural.
export function tableNameOf(className: string): string {
  const words = className.replace(/\.(?=[A-Z])/g, '').split(/(?=[A-Z])/)
  return pluralName(words.join('_').toLowerCase())
}
