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

// A number in scientific notation: "1e3", "2.5E-3", "1.e+4".
const SCIENTIFIC = /(^|[^\d.])((?:\d+\.?\d*|\.\d+)[eE][+-]?\d+)(?![\w.])/g
// What is left after them: a number run straight into an "e" ("2e", "3e8e"),
// which the evaluator would read as a product with the constant e.
const NUMBER_THEN_E = /[\d.][eE]/

function numberText(value: number): string {
  const [mantissa, exponent] = String(value).split('e')
  return exponent === undefined ? `(${mantissa})` : `(${mantissa}*10^(${exponent}))`
}

/** The text with each number in scientific notation written as the number
 * it stands for, or null when a number runs into an "e" in another way. */
export function readScientificNotation(text: string): string | null {
  const read = text.replace(SCIENTIFIC, (_match, before: string, literal: string) => before + numberText(Number(literal)))
  return NUMBER_THEN_E.test(read) ? null : read
}

/** The expression's value to the 15th decimal, or null when it has none. */
export function evaluate(text: string): number | null {
  if (typeof text !== 'string' || text.length === 0 || text.length > MAX_EXPRESSION_LENGTH) return null
  const expression = readScientificNotation(text)
  if (expression === null) return null
  try {
    const value = evaluator.eval(expression)
    if (typeof value !== 'number') return null
    return Number.isFinite(value) ? Number(value.toFixed(15)) : value
  } catch {
    return null
  }
}

// Made at the first answer, not when the page loads: a number format loads
// ICU's locale data into the page's process, MBs it need not hold before.
let format: Intl.NumberFormat | undefined

/** English (United States): "," between thousands, at most 3 decimals, ∞, NaN. */
export function formatNumber(value: number): string {
  format ??= new Intl.NumberFormat('en-US', { maximumFractionDigits: 3 })
  return format.format(value)
}
