/**
 * The fetch with a time limit on each request, its answer's body included: when the limit passes,
 * the request is aborted and whatever awaits it rejects. A signal of the caller's own still counts.
 */
export function withTimeLimit<Input>(
  fetcher: (input: Input, init?: RequestInit) => Promise<Response>,
  limitMs: number,
): (input: Input, init?: RequestInit) => Promise<Response> {
  return (input, init) => {
    const abort = new AbortController();
    // Left to run out: aborting a request that has already ended does nothing.
    setTimeout(() => abort.abort(new DOMException("the request took too long", "TimeoutError")), limitMs);
    const signal = init?.signal ? AbortSignal.any([init.signal, abort.signal]) : abort.signal;
    return fetcher(input, { ...init, signal });
  };
}
