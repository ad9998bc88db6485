// The palette's arithmetic: the pages' expression evaluator in degree mode,
// with its loops bounded so that hostile input (a huge factorial or
// sequence) ends at once instead of freezing the page.
import Mexp from 'math-expression-evaluator'

// Longer input is no expression anyone types; it gives no value.
export const MAX_EXPRESSION_LENGTH = 1000
// More steps than this in a factorial, permutation or sequence are refused.
const MAX_STEPS = 100_000

class ExpressionError extends Error {}

function steps(count: number): void {
  if (!Number.isFinite(count) || count > MAX_STEPS) throw new ExpressionError('too many steps')
}

function factorial(n: number): number {
  if (!Number.isInteger(n) || n < 0) throw new ExpressionError('factorial of a non-integer')
  if (n > 170) return Infinity // beyond the largest double
  let product = 1
  for (let i = 2; i <= n; i++) product *= i
  return product
}

function permutations(n: number, r: number): number {
  const top = Math.floor(n)
  const from = top - Math.floor(r) + 1
  steps(top - from)
  let product = 1
  for (let i = from; i <= top; i++) product *= i
  return product
}

function combinations(n: number, r: number): number {
  const other = Math.min(n - r, r)
  steps(n - Math.max(n - r, r))
  let product = 1
  for (let i = Math.max(n - r, r) + 1; i <= n; i++) product *= i
  return product / factorial(other)
}

function sequence(start: number, combine: (sum: number, term: number) => number) {
  return function (this: Mexp, low: number, high: number, ex: unknown) {
    steps(high - low)
    let result = start
    for (let i = low; i <= high; i++) {
      result = combine(result, Number(this.postfixEval(ex as never, { n: i } as never)))
    }
    return result
  }
}

function boundedEvaluator(): Mexp {
  const mexp = new Mexp()
  const sum = sequence(0, (a, b) => a + b).bind(mexp)
  const product = sequence(1, (a, b) => a * b).bind(mexp)
  const replacements: Record<string, unknown> = { '!': factorial, P: permutations, C: combinations, Sigma: sum, Pi: product }
  for (const token of mexp.tokens) {
    if (Object.prototype.hasOwnProperty.call(replacements, token.token)) {
      ;(token as { value: unknown }).value = replacements[token.token]
    }
  }
  return mexp
}

const evaluator = boundedEvaluator()

/** The expression's value to the 15th decimal, or null when it has none. */
export function evaluate(text: string): number | null {
  if (typeof text !== 'string' || text.length === 0 || text.length > MAX_EXPRESSION_LENGTH) return null
  try {
    const value = evaluator.eval(text)
    if (typeof value !== 'number') return null
    return Number.isFinite(value) ? Number(value.toFixed(15)) : value
  } catch {
    return null
  }
}

const FORMAT = new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 })

/** English (United States): "," between thousands, at most 3 decimals, ∞, NaN. */
export function formatNumber(value: number): string {
  return FORMAT.format(value)
}
