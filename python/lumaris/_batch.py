def fit_batch(*a, **k): raise NotImplementedError
