curl -sSLk -u bob:pw -G --data-urlencode 'q=a b' $'https://h.org/\x41' ; echo done
