// What the parameter form shows for a parameter and what it sends back.
import type { Parameter } from '@/models/Parameter'

export type FieldKind = 'StringField' | 'TextField' | null

/** "string" is one line, "text" several; any other datatype has no field. */
export function fieldKind(datatype: unknown): FieldKind {
  if (datatype === 'string') return 'StringField'
  if (datatype === 'text') return 'TextField'
  return null
}

const filled = (value: unknown): value is string => typeof value === 'string' && value !== ''

/** The default argument when there is one, else the label. */
export function fieldPlaceholder(parameter: Parameter): string {
  return filled(parameter.default_argument) ? parameter.default_argument : (parameter.label ?? '')
}

/** The default argument for an autofilled parameter, else nothing. */
export function fieldInitialValue(parameter: Parameter): string {
  return parameter.autofill && filled(parameter.default_argument) ? parameter.default_argument : ''
}

/**
 * Gives each parameter whose field holds a non-empty value that value as its
 * argument; the others keep theirs.
 */
export function applyFieldValues(parameters: Parameter[], values: (key: string) => unknown): Parameter[] {
  for (const parameter of parameters) {
    const value = parameter.key === undefined ? undefined : values(parameter.key)
    if (filled(value)) parameter.argument = value
  }
  return parameters
}

/** What both field kinds carry: the key as identifier and form name, the placeholder, the first value, no corrections. */
export function fieldAttributes(parameter: Parameter) {
  return {
    id: parameter.key,
    name: parameter.key,
    placeholder: fieldPlaceholder(parameter),
    value: fieldInitialValue(parameter),
    autocomplete: 'off',
    autocorrect: 'off',
    autocapitalize: 'off',
    spellcheck: false,
  }
}
