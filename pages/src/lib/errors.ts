// The text of a failure for the console: an error's message, or the thrown
// value itself as text.
export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error))
