# Set TOKEN to the bearer token first: the command takes it from the environment.
curl --url https://h.org/me \
  --header 'Authorization: Bearer '"${TOKEN}" \
  -F a=1 -F 'f=@/tmp/x.png;type=image/png'
