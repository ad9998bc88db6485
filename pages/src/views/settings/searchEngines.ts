// The engines the palette's web search can use, as the settings list offers them.
export const SEARCH_ENGINES = [
  { value: 'duckduckgo', label: 'DuckDuckGo' },
  { value: 'google', label: 'Google' },
  { value: 'bing', label: 'Bing' },
  { value: 'ecosia', label: 'Ecosia' },
  { value: 'yahoo', label: 'Yahoo' },
] as const
