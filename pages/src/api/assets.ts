// Local files inside the asset scope, as URLs a page can show.
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`
}
