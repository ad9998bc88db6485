// A line of the application search's output: fields separated by three
// blanks; the path first, then "kMDItemDisplayName = <name>".
export const FIELD_SEPARATOR = '   '

// Longer than any path a file system takes: such a line is not a result.
export const MAX_LINE_LENGTH = 8192

export function splitLine(line: string): string[] {
  return line.split(FIELD_SEPARATOR)
}

export function extractPath(fields: string[]): string {
  return fields[0] ?? ''
}

// The text after the first " = " of the second field, up to a further " = ".
export function extractTitle(fields: string[]): string {
  const parts = (fields[1] ?? '').split(' = ')
  return parts[1] ?? ''
}

/** Path and title of a line, or null for a line without a second field. */
export function parseLine(line: string): { path: string; title: string } | null {
  if (line.length > MAX_LINE_LENGTH) return null
  const fields = splitLine(line)
  if (fields.length < 2) return null
  return { path: extractPath(fields), title: extractTitle(fields) }
}
